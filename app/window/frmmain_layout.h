#pragma once
// The main window's fixed layout, in pixels at 96 pixels per inch.
namespace frmmain_layout {

// The client area before a model adds rows; the outer height adds a 27-pixel frame and caption.
inline constexpr int kClientWidth = 754;
inline constexpr int kClientHeight = 333;
inline constexpr int kFrameHeight = 27;
inline constexpr int kPanel2Height = 89;

// What a model's layout sets: the top panel 90 high and the window's outer height 360, each plus
// the heights of the visible rows 2 to Rows. The client area is the outer height less the fixed
// frame, so the controls keep their places whatever frame the window manager draws around it.
inline constexpr int kPanel2BaseHeight = 90;
inline constexpr int kOuterBaseHeight = 360;

inline constexpr int kWindowFontPixels = 11;
inline constexpr int kRowFontPixels = 67;
inline constexpr int kComboHeight = 21;

// The status lines: the step line's top before it moves down, the first button's left edge, and the
// room kept between the status lines and the buttons.
inline constexpr int kLabel4Top = 24;
inline constexpr int kFirstButtonLeft = 277;
inline constexpr int kStatusGap = 8;

// The monitor panel below the fixed layout, and the room between "Send" and "Monitor".
inline constexpr int kMonitorHeight = 200;
inline constexpr int kMonitorButtonGap = 6;

// The setting lists' fixed widths ("BaudRate:", then "DataBits:" and "StopBtis:"), and the room
// the layout keeps between the last of them and the right edge of their group box.
inline constexpr int kSpeedListWidth = 64;
inline constexpr int kBitsListWidth = 57;
inline constexpr int kGroupBoxRightGap = 21;

// How often the open port is checked for a device that went away or came back.
inline constexpr int kPortCheckMs = 500;

}  // namespace frmmain_layout
