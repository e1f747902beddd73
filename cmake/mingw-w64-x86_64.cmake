# Cross-compiles for Windows x86-64 with mingw-w64's posix-threads variant: the win32 variant has
# no std::mutex/std::thread, and GoogleTest needs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZK_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${ZK_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZK_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZK_TRIPLE}-windres)
set(ZK_WIDL            ${ZK_TRIPLE}-widl)
set(ZK_WINDMC          ${ZK_TRIPLE}-windmc)
set(CMAKE_FIND_ROOT_PATH /usr/${ZK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Everything static: wine cannot find the mingw runtime DLLs otherwise.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
