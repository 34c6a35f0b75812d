// The null render device: gxtkGraphics and gxtkSurface for programs that run the game without a window
// (linked with the null devices, such as the run verifier). The device has the host's window size and
// made surfaces have theirs, but no picture file is read, nothing is drawn and no pixel is kept: image
// loads fail as they do for a missing file, and a read-back gives the black of a window never drawn in.
#include <cstdlib>

#include "device/graphics.h"
#include "host/nxgame.h"

namespace {

constexpr int kNeverDrawn = static_cast<int>(0xFF000000u);  // opaque black, as ARGB

void TakeHostSize(gxtkGraphics* graphics) {
    if (NxGame* host = NxGame::Game()) {
        graphics->width = host->GetDeviceWidth();
        graphics->height = host->GetDeviceHeight();
    }
}

}  // namespace

gxtkGraphics::gxtkGraphics() { TakeHostSize(this); }

void gxtkGraphics::mark() {
    Object::mark();
    gc_mark_q(batchSurface);
}

int gxtkGraphics::BeginRender() {
    TakeHostSize(this);
    return 1;
}

void gxtkGraphics::EndRender() {}

gxtkSurface* gxtkGraphics::LoadSurface(const String&) { return nullptr; }

bool gxtkGraphics::LoadSurface__UNSAFE__(gxtkSurface*, const String&) { return false; }

gxtkSurface* gxtkGraphics::CreateSurface(int w, int h) {
    DBG_FRAME("gxtkGraphics.CreateSurface", this, w, h);
    auto* surface = new gxtkSurface;
    surface->SetData(nullptr, w, h, 4);
    return surface;
}

int gxtkGraphics::Cls(float, float, float) { return 0; }
int gxtkGraphics::SetAlpha(float) { return 0; }
int gxtkGraphics::SetColor(float, float, float) { return 0; }
int gxtkGraphics::SetBlend(int) { return 0; }
int gxtkGraphics::SetScissor(int, int, int, int) { return 0; }
int gxtkGraphics::SetMatrix(float, float, float, float, float, float) { return 0; }
int gxtkGraphics::DrawPoint(float, float) { return 0; }
int gxtkGraphics::DrawRect(float, float, float, float) { return 0; }
int gxtkGraphics::DrawLine(float, float, float, float) { return 0; }
int gxtkGraphics::DrawOval(float, float, float, float) { return 0; }
int gxtkGraphics::DrawPoly(Array<float>) { return 0; }
int gxtkGraphics::DrawPoly2(Array<float>, gxtkSurface*, int, int) { return 0; }
int gxtkGraphics::DrawSurface(gxtkSurface*, float, float) { return 0; }
int gxtkGraphics::DrawSurface2(gxtkSurface*, float, float, int, int, int, int) { return 0; }

int gxtkGraphics::ReadPixels(Array<int> pixels, int, int, int w, int h, int offset, int pitch) {
    DBG_FRAME("gxtkGraphics.ReadPixels", this, pixels, w, h, offset, pitch);
    if (w <= 0 || h <= 0 || offset < 0 || pitch < 0 ||
        int64_t{offset} + int64_t{h - 1} * pitch + w > pixels.Length()) {
        return 0;
    }
    for (int i = 0; i < h; ++i) {
        for (int c = 0; c < w; ++c) pixels[offset + i * pitch + c] = kNeverDrawn;
    }
    return 0;
}

int gxtkGraphics::WritePixels2(gxtkSurface*, Array<int>, int, int, int, int, int, int) { return 0; }

// ---- surfaces ---------------------------------------------------------------------------------------

gxtkSurface::~gxtkSurface() { Discard(); }

void gxtkSurface::Discard() {}

int gxtkSurface::OnUnsafeLoadComplete() { return 1; }

void gxtkSurface::SetData(unsigned char* data, int w, int h, int d) {
    std::free(data);  // nothing will draw it
    width = w;
    height = h;
    depth = d;
}
