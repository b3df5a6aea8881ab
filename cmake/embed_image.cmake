# Writes OUT, a C++ source that defines intro::embedded_image from the .mqi file IN.
file(READ ${IN} hex HEX)
string(SUBSTRING "${hex}" 16 -1 hex)  # the 8-byte magic
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
if(NOT size EQUAL 102665)
  message(FATAL_ERROR "${IN}: a data set image holds 102665 bytes after its magic, not ${size}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" body "${body}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.
// The compiler builtin, not std::bit_cast: the web toolchain's library has no <bit> cast.
#include \"intro/embedded.hpp\"
namespace intro {
namespace {
constexpr std::array<std::uint8_t, intro_data_size> image_bytes = {
${body}
};
}  // namespace
EmbeddedImage embedded_image = {image_marker, __builtin_bit_cast(IntroData, image_bytes)};
}  // namespace intro
")
