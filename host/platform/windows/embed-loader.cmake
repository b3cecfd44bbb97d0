# Build-time step: the resource script that carries a WebView2 loader DLL
# inside a program, and the source file with that DLL's SHA-256, which the
# program checks before it loads the copy it writes out.
#   cmake -DDLL=<file> -DOUT=<path without extension> -P embed-loader.cmake
file(SHA256 "${DLL}" digest)
file(WRITE "${OUT}.rc.new" "// Generated: the WebView2 loader the program carries.\nVL_LOADER RCDATA \"${DLL}\"\n")
file(WRITE "${OUT}.cpp.new" "// Generated: the SHA-256 of the carried WebView2 loader.\n#include <string_view>\nnamespace vl {\nextern const std::string_view kLoaderSha256;\nconst std::string_view kLoaderSha256 = \"${digest}\";\n}  // namespace vl\n")
# Unchanged files keep their time: nothing downstream rebuilds.
foreach(ext rc cpp)
  file(COPY_FILE "${OUT}.${ext}.new" "${OUT}.${ext}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.${ext}.new")
endforeach()
file(TOUCH "${OUT}.stamp")
