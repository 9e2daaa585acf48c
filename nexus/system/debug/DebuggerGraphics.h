#pragma once
// The debugger's embedded images, each made with (0, 0) and registered with NxBitmapClass
// under its dotted name: the window's resize handle (10 x 10) and close button (8 x 8), the
// interaction window's icon and the tools' buttons and cursors (11 x 11; the transform
// tool's four extra cursors 10 x 10). They differ only in picture and size, so they share
// this header.

#include "nexus/system/debug/DebuggerGraphic.h"

#define NX_DEBUGGER_GRAPHIC(Cls, file, w, h)                                                                 \
    class Cls : public DebuggerGraphic {                                                                     \
    public:                                                                                                  \
        static constexpr Int WIDTH = w, HEIGHT = h;                                                          \
        static constexpr const char* ASSET = "nexus/images/debugger/" file ".png";                           \
        void construct(Int width = 0, Int height = 0) {                                                      \
            (void)width;                                                                                     \
            (void)height;                                                                                    \
            loadPicture(ASSET, WIDTH, HEIGHT);                                                               \
        }                                                                                                    \
    };

NX_DEBUGGER_GRAPHIC(GraphicWindowHandle, "windowHandle", 10, 10)
NX_DEBUGGER_GRAPHIC(GraphicCloseButton, "closeButton", 8, 8)
NX_DEBUGGER_GRAPHIC(GraphicInteractive, "interactive", 11, 11)
NX_DEBUGGER_GRAPHIC(GraphicCursorCross, "cursorCross", 11, 11)
NX_DEBUGGER_GRAPHIC(GraphicMoverTool, "moverTool", 11, 11)
NX_DEBUGGER_GRAPHIC(GraphicTransformTool, "transformTool", 11, 11)
NX_DEBUGGER_GRAPHIC(GraphicTransformCursorDefault, "transformCursorDefault", 11, 11)
NX_DEBUGGER_GRAPHIC(GraphicTransformCursorRotate, "transformCursorRotate", 10, 10)
NX_DEBUGGER_GRAPHIC(GraphicTransformCursorScaleX, "transformCursorScaleX", 10, 10)
NX_DEBUGGER_GRAPHIC(GraphicTransformCursorScaleY, "transformCursorScaleY", 10, 10)
NX_DEBUGGER_GRAPHIC(GraphicTransformCursorScaleXY, "transformCursorScaleXY", 10, 10)

#undef NX_DEBUGGER_GRAPHIC

// Dotted names under which NxBitmapClass makes them.
struct DebuggerGraphics {
    static constexpr const char* NAMES[] = {
        "nexus.system.debug.GraphicWindowHandle",
        "nexus.system.debug.GraphicCloseButton",
        "nexus.system.debug.interaction.GraphicInteractive",
        "nexus.system.debug.interaction.tools.GraphicCursorCross",
        "nexus.system.debug.interaction.tools.GraphicMoverTool",
        "nexus.system.debug.interaction.tools.GraphicTransformTool",
        "nexus.system.debug.interaction.tools.GraphicTransformCursorDefault",
        "nexus.system.debug.interaction.tools.GraphicTransformCursorRotate",
        "nexus.system.debug.interaction.tools.GraphicTransformCursorScaleX",
        "nexus.system.debug.interaction.tools.GraphicTransformCursorScaleY",
        "nexus.system.debug.interaction.tools.GraphicTransformCursorScaleXY",
    };
};
