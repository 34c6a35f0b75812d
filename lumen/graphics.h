// The graphics module: the drawing state games see (colour, alpha, blend, scissor, a matrix with a
// push/pop stack, a font), images cut into frames, and every drawing call, forwarded to the render
// device. Drawing is only allowed inside OnRender; the matrix reaches the device lazily.
#pragma once

#include "device/graphics.h"
#include "runtime/vesper.h"

namespace lumen::graphics {

class Frame : public Object {
public:
    Frame() = default;
    Frame(int x, int y) : x(x), y(y) {}
    int x = 0, y = 0;
};

class Image : public Object {
public:
    static constexpr int CentreHandle = 1, PadX = 2, PadY = 4, FullSurface = 65536;
    static int DefaultFlags;

    void mark() override;

    Image* Init(gxtkSurface* surface, int frameCount, int flags);
    Image* Init2(gxtkSurface* surface, int x, int y, int frameWidth, int frameHeight, int frameCount, int flags,
                 Image* source, int srcx, int srcy, int srcw, int srch);
    void ApplyFlags(int flags);
    void SetHandle(float x, float y);

    int Width() const { return width; }
    int Height() const { return height; }
    int Frames() const { return frames.Length(); }
    float HandleX() const { return tx; }
    float HandleY() const { return ty; }

    Ref<gxtkSurface> surface;
    int width = 0, height = 0;
    Array<Ref<Frame>> frames;
    int flags = 0;
    float tx = 0, ty = 0;
    Ref<Image> source;
};

class GraphicsContext : public Object {
public:
    void mark() override;
    void Validate();  // sends a changed matrix to the device

    Ref<Image> defaultFont, font;
    int firstChar = 0;
    int matrixSp = 0;
    float ix = 1, iy = 0, jx = 0, jy = 1, tx = 0, ty = 0;
    bool tformed = false;
    bool matDirty = false;
    float color_r = 0, color_g = 0, color_b = 0;
    float alpha = 0;
    int blend = 0;
    float scissor_x = 0, scissor_y = 0, scissor_width = 0, scissor_height = 0;
    Array<float> matrixStack = Array<float>(192);
};

extern Global<Ref<gxtkGraphics>> device;
extern Global<Ref<gxtkGraphics>> renderDevice;
extern Global<Ref<GraphicsContext>> context;

void InitGlobals();  // the module's initial values: a fresh context, no devices

int SetGraphicsDevice(gxtkGraphics* dev);
int BeginRender();
int EndRender();
void DebugRenderDevice();

int SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
int SetMatrix(Array<float> m);
Array<float> GetMatrix();
int GetMatrix(Array<float> m);
int Transform(float ix, float iy, float jx, float jy, float tx, float ty);
int Transform(Array<float> m);
int Translate(float x, float y);
int Scale(float x, float y);
int Rotate(float angle);
int PushMatrix();
int PopMatrix();

int SetColor(float r, float g, float b);
int SetAlpha(float alpha);
int SetBlend(int blend);
int SetScissor(float x, float y, float width, float height);
int Cls(float r = 0, float g = 0, float b = 0);

int DrawRect(float x, float y, float w, float h);
int DrawLine(float x1, float y1, float x2, float y2);
int DrawOval(float x, float y, float w, float h);
int DrawPoly(Array<float> verts);
// A null image (a picture that failed to load) draws nothing.
int DrawPoly(Array<float> verts, Image* image, int frame);
int DrawImage(Image* image, float x, float y, int frame = 0);
int DrawImage(Image* image, float x, float y, float rotation, float scaleX, float scaleY, int frame = 0);

// Null when the file is missing or undecodable; a frame count below 1 counts as 1.
Image* LoadImage(const String& path, int frameCount = 1, int flags = Image::DefaultFlags);
Image* LoadImage(const String& path, int frameWidth, int frameHeight, int frameCount, int flags = Image::DefaultFlags);
int SetFont(Image* font, int firstChar = 32);
Image* GetFont();

}  // namespace lumen::graphics
