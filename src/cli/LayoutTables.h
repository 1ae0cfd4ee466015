#pragma once

// Conversion tables of named keyboard layouts ("us,ru"), compiled with
// xkbcommon without any display, installed as the live tables of the keymap
// so the fixer reads keys exactly as the desktop program does.

#include <memory>
#include <string>

namespace qz::cli {

class LayoutTables {
  public:
    // Builds and installs the tables; check ok() (false: the names did not compile
    // or lack a Latin or a Cyrillic layout).
    explicit LayoutTables(const std::string& layouts);
    ~LayoutTables();
    LayoutTables(const LayoutTables&) = delete;
    LayoutTables& operator=(const LayoutTables&) = delete;

    bool ok() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace qz::cli
