# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads), for the static Qt
# that scripts/windows/build-qt.sh makes and for tarvel itself.
# TARVEL_QT_PREFIX (cache or environment): the static Qt to find packages in.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Without -static here too an exe still needs libgcc_s_seh-1.dll and libstdc++-6.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT TARVEL_QT_PREFIX AND DEFINED ENV{TARVEL_QT_PREFIX})
    set(TARVEL_QT_PREFIX "$ENV{TARVEL_QT_PREFIX}")
endif()
# try_compile projects read this file again and need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEL_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(TARVEL_QT_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${TARVEL_QT_PREFIX}")
endif()
# Build tools come from the Linux host, libraries and packages only from the Windows roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
