#pragma once
// What a clipboard of the main window holds (itemClipState, directClipState).
// Plain C++: the window's command rule reads it without the clipboards.

namespace pv {

inline constexpr int kClipEmpty = 0;
inline constexpr int kClipCut = 1;
inline constexpr int kClipCopied = 2;

}  // namespace pv
