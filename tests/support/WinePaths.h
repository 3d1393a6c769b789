// Paths as the Windows tests meet them under Wine: the build's own (Linux
// paths, given at compile time) and the checks made of any path.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

#include "classlib/Encoding.h"

namespace dk::test {

// The build gives Linux paths; Wine shows the Linux root as drive Z:.
inline std::string FromBuildPath(std::string Path)
{
    std::replace(Path.begin(), Path.end(), '/', '\\');
    return "Z:" + Path;
}

// Whether a file or a folder is there.
inline bool Exists(const std::string& Path)
{
    return GetFileAttributesW(WideText(Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether two texts are equal regardless of letter case, as the system
// compares names.
inline bool SameText(const std::string& A, const std::string& B)
{
    const std::wstring WideA = WideText(A), WideB = WideText(B);
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, WideA.data(), int(WideA.size()), WideB.data(),
                          int(WideB.size())) == CSTR_EQUAL;
}

}  // namespace dk::test
