# Writes OUT, a C++ source holding the bytes of IN as an array VAR in namespace NS.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <array>\n#include <cstdint>\nnamespace ${NS} {\nextern const std::array<std::uint8_t, ${size}> ${VAR};\nconst std::array<std::uint8_t, ${size}> ${VAR} = {\n${body}\n};\n}  // namespace ${NS}\n")
