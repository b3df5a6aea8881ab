// The yardstick of a program start: prints a help-sized text with the C++ runtime alone.
#include <cstdio>
#include <string>

int main() {
    std::string text = "usage: a program that links only the C++ runtime\n";
    for (int i = 0; i < 30; ++i) text += "  --option-" + std::to_string(i) + "  what it does\n";
    std::fputs(text.c_str(), stdout);
    return 0;
}
