#pragma once
// The page tree carried inside the executable (generated at build time from
// web/ by host/tools/embed.cpp).
#include <cstdint>
#include <span>
#include <string_view>

namespace vl {

struct EmbeddedFile {
  std::string_view path;  // request path below the root: "/index.html", "/js/main.js"
  std::string_view data;
};

// Every file of the page tree, sorted by path.
std::span<const EmbeddedFile> pageFiles();

// The preview picture (PNG, 768 x 480); empty when the build has none
// (host/assets/preview.png).
std::span<const std::uint8_t> previewPicture();

}  // namespace vl
