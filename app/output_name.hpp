// What `marquee build -o NAME` writes, decided from NAME's last part: `.html` or `.htm` a web
// page, `.exe` a DOS program, `.mqi` an image, in any case and also as the whole name (a
// hidden `.html`); anything else a native program. A name that ends with a dot is refused, as
// it names no kind; a hidden name is written with a warning.
#pragma once

#include <string>

namespace app {

enum class OutputKind { native, dos, web, image };

struct OutputName {
    OutputKind kind = OutputKind::native;
    std::string error;    // why the name is refused, or empty
    std::string warning;  // what to tell about the name, or empty
};

OutputName output_name(const std::string& output);

}  // namespace app
