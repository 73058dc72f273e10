#pragma once

// Answer of a local close-and-reverse request.
enum CloseAndBackhandReturnType : int {
    CloseAndBackhandStarted = 0,
    CloseAndBackhandNoTraderData = 1,
    CloseAndBackhandNotLoggedIn = 2,
    CloseAndBackhandNoPosition = 3,
    CloseAndBackhandRepeated = 4
};
