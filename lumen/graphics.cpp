// The graphics module: context state, the matrix stack, images and their frame layouts, drawing.
#include "lumen/graphics.h"

#include <cmath>

#include "lumen/app.h"
#include "lumen/data.h"
#include "std/math.h"

namespace lumen::graphics {

// Flags LoadImage uses when none are given; InitGlobals resets them to 0.
int Image::DefaultFlags = 0;

Global<Ref<gxtkGraphics>> device;
// Equal to `device` only between BeginRender and EndRender, and null otherwise; DebugRenderDevice
// checks this.
Global<Ref<gxtkGraphics>> renderDevice;
Global<Ref<GraphicsContext>> context;

void InitGlobals() {
    device = nullptr;
    renderDevice = nullptr;
    context = new GraphicsContext;
    Image::DefaultFlags = 0;
}

// ---- images -------------------------------------------------------------------------------------------

void Image::mark() {
    Object::mark();
    gc_mark_q(surface);
    gc_mark_q(frames);
    gc_mark_q(source);
}

// Cuts the surface into frameCount frames side by side, each of equal width: a 96-wide surface
// with 3 frames gives width 32 and frames at x 0, 32 and 64. Integer division drops any leftover
// columns.
Image* Image::Init(gxtkSurface* s, int frameCount, int imageFlags) {
    DBG_FRAME("Image.Init", this, s, frameCount, imageFlags);
    if (surface) Error(String("Image already initialized"));
    frameCount = frameCount < 1 ? 1 : frameCount;
    surface = s;
    width = s->Width() / frameCount;
    height = s->Height();
    frames = Array<Ref<Frame>>(frameCount);
    for (int i = 0; i < frameCount; ++i) frames.At(i) = new Frame(i * width, 0);
    ApplyFlags(imageFlags);
    return this;
}

// Frames run left to right from (x, y), wrapping to column 0 of the next row when one would pass
// srcw, then shift by srcx and srcy. Example: frameWidth 32, srcw 100: frames at 0, 32, 64, then
// 96 + 32 > 100 wraps to (0, height).
Image* Image::Init2(gxtkSurface* s, int x, int y, int frameWidth, int frameHeight, int frameCount, int imageFlags,
                    Image* src, int srcx, int srcy, int srcw, int srch) {
    DBG_FRAME("Image.Init2", this, s, x, y, frameWidth, frameHeight, frameCount, imageFlags);
    if (surface) Error(String("Image already initialized"));
    frameCount = frameCount < 1 ? 1 : frameCount;
    surface = s;
    source = src;
    width = frameWidth;
    height = frameHeight;
    frames = Array<Ref<Frame>>(frameCount);
    int fx = x, fy = y;
    for (int i = 0; i < frameCount; ++i) {
        if (fx + width > srcw) {
            fx = 0;
            fy += height;
        }
        // Still too wide after wrapping (frameWidth over srcw), or below srch, is an error.
        if (fx + width > srcw || fy + height > srch) Error(String("Image frame outside surface"));
        frames.At(i) = new Frame(fx + srcx, fy + srcy);
        fx += width;
    }
    ApplyFlags(imageFlags);
    return this;
}

void Image::ApplyFlags(int imageFlags) {
    DBG_FRAME("Image.ApplyFlags", this, imageFlags);
    flags = imageFlags;
    // Padding moves each frame in by one pixel and shrinks it by two: a 32-wide frame at x 64
    // becomes 30 wide at x 65.
    if (flags & PadX) {
        for (Frame* f : frames) f->x += 1;
        width -= 2;
    }
    if (flags & PadY) {
        for (Frame* f : frames) f->y += 1;
        height -= 2;
    }
    // Runs after padding, so the handle centres on the padded size.
    if (flags & CentreHandle) SetHandle(static_cast<float>(width) / 2, static_cast<float>(height) / 2);
    // A single unpadded frame covering the whole surface is marked so DrawFrame can use the plain
    // DrawSurface call.
    if (frames.Length() == 1 && frames[0]->x == 0 && frames[0]->y == 0 && width == surface->Width() &&
        height == surface->Height()) {
        flags |= FullSurface;
    }
}

void Image::SetHandle(float x, float y) {
    tx = x;
    ty = y;
    // Clearing the flag lets it show only a handle that was set by CentreHandle.
    flags &= ~CentreHandle;
}

void GraphicsContext::mark() {
    Object::mark();
    gc_mark_q(defaultFont);
    gc_mark_q(font);
    gc_mark_q(matrixStack);
}

void GraphicsContext::Validate() {
    // Only a matrix changed since the last send goes to the device; each drawing call runs this
    // first.
    if (!matDirty) return;
    renderDevice->SetMatrix(ix, iy, jx, jy, tx, ty);
    matDirty = false;
}

// ---- frames -------------------------------------------------------------------------------------------

int SetGraphicsDevice(gxtkGraphics* dev) {
    device = dev;
    return 0;
}

int BeginRender() {
    DBG_FRAME("BeginRender");
    // Set first so the setters below pass DebugRenderDevice; each frame then starts with an
    // identity matrix, white, opaque, blend 0, a scissor covering the whole device, and an empty
    // matrix stack.
    renderDevice = device;
    context->matrixSp = 0;
    SetMatrix(1, 0, 0, 1, 0, 0);
    SetColor(255, 255, 255);
    SetAlpha(1);
    SetBlend(0);
    SetScissor(0, 0, static_cast<float>(app::DeviceWidth()), static_cast<float>(app::DeviceHeight()));
    return 0;
}

int EndRender() {
    renderDevice = nullptr;
    return 0;
}

void DebugRenderDevice() {
    if (!renderDevice) Error(String("Rendering operations can only be performed inside OnRender"));
}

// ---- the matrix ---------------------------------------------------------------------------------------

int SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
    GraphicsContext* c = context;
    c->ix = ix, c->iy = iy, c->jx = jx, c->jy = jy, c->tx = tx, c->ty = ty;
    // Exact float comparison with the identity matrix.
    c->tformed = !(ix == 1 && iy == 0 && jx == 0 && jy == 1 && tx == 0 && ty == 0);
    c->matDirty = true;
    return 0;
}

int SetMatrix(Array<float> m) { return SetMatrix(m.At(0), m.At(1), m.At(2), m.At(3), m.At(4), m.At(5)); }

Array<float> GetMatrix() {
    Array<float> m(6);
    GetMatrix(m);
    return m;
}

int GetMatrix(Array<float> m) {
    GraphicsContext* c = context;
    m.At(0) = c->ix, m.At(1) = c->iy, m.At(2) = c->jx, m.At(3) = c->jy, m.At(4) = c->tx, m.At(5) = c->ty;
    return 0;
}

int Transform(float ix, float iy, float jx, float jy, float tx, float ty) {
    GraphicsContext* c = context;
    // Post-multiplies, so the new transform acts in the current one's local space. Example: after
    // Translate(10, 0), Scale(2, 2) sets ix and jy to 2 and leaves tx at 10, so (1, 0) maps to
    // (12, 0).
    return SetMatrix(c->ix * ix + c->jx * iy, c->iy * ix + c->jy * iy, c->ix * jx + c->jx * jy, c->iy * jx + c->jy * jy,
                     c->ix * tx + c->jx * ty + c->tx, c->iy * tx + c->jy * ty + c->ty);
}

int Transform(Array<float> m) { return Transform(m.At(0), m.At(1), m.At(2), m.At(3), m.At(4), m.At(5)); }

int Translate(float x, float y) { return Transform(1, 0, 0, 1, x, y); }

int Scale(float x, float y) { return Transform(x, 0, 0, y, 0, 0); }

int Rotate(float angle) {
    // The angle is in degrees. Rotate(90) gives ix 0, iy -1, jx 1, jy 0, taking (1, 0) to (0, -1).
    double theta = static_cast<double>(angle) * math::D2R;
    auto c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    return Transform(c, -s, s, c, 0, 0);
}

int PushMatrix() {
    GraphicsContext* c = context;
    int sp = c->matrixSp;
    // Six floats per entry; the stack starts at 192 floats (32 levels) and doubles when full.
    if (sp == c->matrixStack.Length()) c->matrixStack = c->matrixStack.Resize(sp * 2);
    Array<float>& stack = c->matrixStack;
    stack.At(sp) = c->ix, stack.At(sp + 1) = c->iy, stack.At(sp + 2) = c->jx;
    stack.At(sp + 3) = c->jy, stack.At(sp + 4) = c->tx, stack.At(sp + 5) = c->ty;
    c->matrixSp = sp + 6;
    return 0;
}

int PopMatrix() {
    DBG_FRAME("PopMatrix");
    GraphicsContext* c = context;
    int sp = c->matrixSp - 6;
    Array<float>& stack = c->matrixStack;
    // Restores the last pushed entry through SetMatrix, which marks it dirty; every pop must pair
    // with an earlier PushMatrix.
    SetMatrix(stack.At(sp), stack.At(sp + 1), stack.At(sp + 2), stack.At(sp + 3), stack.At(sp + 4), stack.At(sp + 5));
    c->matrixSp = sp;
    return 0;
}

// ---- state --------------------------------------------------------------------------------------------

int SetColor(float r, float g, float b) {
    DebugRenderDevice();
    // State setters record their values in the context and forward them at once, unlike the
    // matrix.
    context->color_r = r, context->color_g = g, context->color_b = b;
    renderDevice->SetColor(r, g, b);
    return 0;
}

int SetAlpha(float alpha) {
    DebugRenderDevice();
    context->alpha = alpha;
    renderDevice->SetAlpha(alpha);
    return 0;
}

int SetBlend(int blend) {
    DebugRenderDevice();
    context->blend = blend;
    renderDevice->SetBlend(blend);
    return 0;
}

int SetScissor(float x, float y, float width, float height) {
    DebugRenderDevice();
    GraphicsContext* c = context;
    c->scissor_x = x, c->scissor_y = y, c->scissor_width = width, c->scissor_height = height;
    // The device gets whole pixels (truncated), while the context keeps the floats.
    renderDevice->SetScissor(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height));
    return 0;
}

int Cls(float r, float g, float b) {
    DBG_FRAME("Cls", r, g, b);
    DebugRenderDevice();
    renderDevice->Cls(r, g, b);
    return 0;
}

// ---- drawing ------------------------------------------------------------------------------------------

int DrawRect(float x, float y, float w, float h) {
    DBG_FRAME("DrawRect", x, y, w, h);
    DebugRenderDevice();
    context->Validate();
    return renderDevice->DrawRect(x, y, w, h);
}

int DrawLine(float x1, float y1, float x2, float y2) {
    DBG_FRAME("DrawLine", x1, y1, x2, y2);
    DebugRenderDevice();
    context->Validate();
    return renderDevice->DrawLine(x1, y1, x2, y2);
}

int DrawOval(float x, float y, float w, float h) {
    DBG_FRAME("DrawOval", x, y, w, h);
    DebugRenderDevice();
    context->Validate();
    return renderDevice->DrawOval(x, y, w, h);
}

int DrawPoly(Array<float> verts) {
    DBG_FRAME("DrawPoly", verts);
    DebugRenderDevice();
    context->Validate();
    return renderDevice->DrawPoly(verts);
}

namespace {

Frame* CheckedFrame(Image* image, int frame) {
    // Frame indices run from 0 to Frames() - 1; anything else is an error.
    if (frame < 0 || frame >= image->frames.Length()) Error(String("Invalid image frame"));
    return image->frames[frame];
}

void DrawFrame(Image* image, Frame* f, float x, float y) {
    // A full-surface image draws the whole surface; any other draws only its frame's rectangle at
    // the image's size.
    if (image->flags & Image::FullSurface) {
        renderDevice->DrawSurface(image->surface, x, y);
    } else {
        renderDevice->DrawSurface2(image->surface, x, y, f->x, f->y, image->width, image->height);
    }
}

}  // namespace

int DrawPoly(Array<float> verts, Image* image, int frame) {
    DBG_FRAME("DrawPoly", verts, image, frame);
    DebugRenderDevice();
    if (!image) return 0;  // a picture that failed to load draws nothing
    Frame* f = CheckedFrame(image, frame);
    context->Validate();
    return renderDevice->DrawPoly2(verts, image->surface, f->x, f->y);
}

int DrawImage(Image* image, float x, float y, int frame) {
    DBG_FRAME("DrawImage", image, x, y, frame);
    DebugRenderDevice();
    if (!image) return 0;  // a picture that failed to load draws nothing
    Frame* f = CheckedFrame(image, frame);
    context->Validate();
    // The handle is subtracted so that the handle point lands on (x, y).
    DrawFrame(image, f, x - image->tx, y - image->ty);
    return 0;
}

int DrawImage(Image* image, float x, float y, float rotation, float scaleX, float scaleY, int frame) {
    DBG_FRAME("DrawImage", image, x, y, rotation, scaleX, scaleY, frame);
    DebugRenderDevice();
    if (!image) return 0;  // a picture that failed to load draws nothing
    Frame* f = CheckedFrame(image, frame);
    // The order is translate, rotate, scale, then offset by the handle, so rotation and scaling
    // turn about the handle; the push and pop restore the caller's matrix.
    PushMatrix();
    Translate(x, y);
    Rotate(rotation);
    Scale(scaleX, scaleY);
    Translate(-image->tx, -image->ty);
    context->Validate();
    DrawFrame(image, f, 0, 0);
    PopMatrix();
    return 0;
}

// ---- loading --------------------------------------------------------------------------------------------

Image* LoadImage(const String& path, int frameCount, int flags) {
    DBG_FRAME("LoadImage", path, frameCount, flags);
    gxtkSurface* surface = device->LoadSurface(data::FixDataPath(path));
    if (!surface) return nullptr;
    return (new Image)->Init(surface, frameCount, flags);
}

Image* LoadImage(const String& path, int frameWidth, int frameHeight, int frameCount, int flags) {
    DBG_FRAME("LoadImage", path, frameWidth, frameHeight, frameCount, flags);
    gxtkSurface* surface = device->LoadSurface(data::FixDataPath(path));
    if (!surface) return nullptr;
    return (new Image)->Init2(surface, 0, 0, frameWidth, frameHeight, frameCount, flags, nullptr, 0, 0,
                              surface->Width(), surface->Height());
}

int SetFont(Image* font, int firstChar) {
    DBG_FRAME("SetFont", font, firstChar);
    GraphicsContext* c = context;
    if (!font) {
        // The default font is loaded once and cached; a null font also forces firstChar to 32,
        // whatever was passed.
        if (!c->defaultFont) c->defaultFont = LoadImage(String("lumen_font.png"), 96, Image::PadX);
        font = c->defaultFont;
        firstChar = 32;
    }
    c->font = font;
    c->firstChar = firstChar;
    return 0;
}

Image* GetFont() { return context->font; }

}  // namespace lumen::graphics
