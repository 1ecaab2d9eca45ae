#pragma once
// Qt key codes to the Windows virtual-key codes the program speaks.
namespace pd7 {

// 0 when the key has no virtual-key code here. keypad: the key came from
// the numeric keypad.
int VirtualKeyFromQt(int qtKey, bool keypad);

} // namespace pd7
