#pragma once

// The program's one global flag, shared by both channels. Owned by the main window
// and handed to whoever reads or sets it, rather than living in a hidden global.
struct ModTarvel
{
    bool EchoOn = false; // typed characters are also shown locally
};
