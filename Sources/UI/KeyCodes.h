#pragma once
// The codes of the special keys and editing commands that "key-press" events carry in
// "keycode"; characters arrive as their code points, which all lie below FirstSpecialKey.

namespace qen::KeyCode {

constexpr int FirstSpecialKey = 0x7F00;
constexpr int Escape = 0x7F01;
constexpr int Insert = 0x7F02;
constexpr int ForwardDelete = 0x7F03;
constexpr int Backspace = 0x7F04;
constexpr int Tab = 0x7F05;
constexpr int Return = 0x7F06;
constexpr int Home = 0x7F07;
constexpr int End = 0x7F08;
constexpr int PageUp = 0x7F09;
constexpr int PageDown = 0x7F0A;
constexpr int Left = 0x7F0B;
constexpr int Right = 0x7F0C;
constexpr int Up = 0x7F0D;
constexpr int Down = 0x7F0E;
/// Codes the window never delivers.
constexpr int Dropped1 = 0x7F0F;
constexpr int Dropped2 = 0x7F10;
/// The Command combinations the window delivers.
constexpr int SelectAll = 0x7F14;
constexpr int Cut = 0x7F15;
constexpr int Copy = 0x7F16;
constexpr int Paste = 0x7F17;
constexpr int Undo = 0x7F18;
constexpr int Redo = 0x7F19;

/// The event a window's root view runs for a key that no focused view of the window takes:
/// its view commands bound to that name answer the key (a dialog's default button, closing,
/// undo). Null for keys a window does not answer.
inline const char* windowKeyEvent(int code) noexcept {
  switch (code) {
    case Escape: return "key-escape";
    case Return: return "key-return";
    case Undo: return "key-undo";
    case Redo: return "key-redo";
    default: return nullptr;
  }
}

}  // namespace qen::KeyCode
