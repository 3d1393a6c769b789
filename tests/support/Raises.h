// What an action raises: the message of the program's Exception, for tests
// that expect one with a fixed text.
#pragma once

#include <string>

#include "classlib/Exceptions.h"

namespace dk::test {

// The message of the Exception (or of the class E derived from it) that
// Action raises; "(no exception)" when it returns. Any other exception
// passes through and fails the test.
template <class E = Exception, class F>
std::string MessageOf(F&& Action)
{
    try {
        Action();
    } catch (const E& Error) {
        return Error.Message();
    }
    return "(no exception)";
}

}  // namespace dk::test
