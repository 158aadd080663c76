#pragma once
// Single-character Windows-1251 helpers used by the variant reader and writer.
namespace cp1251 {
char16_t toUnicode(unsigned char b);
int fromUnicode(char32_t c); // -1 when the character has no byte
}
