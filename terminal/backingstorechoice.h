#pragma once

// How the window's pixels reach an X server. Qt's xcb platform shares the backing
// store with the server through MIT-SHM by default, and then waits for the server
// before each paint that touches rows it flushed last time: a round trip per call
// record. Sending the few changed rows in the request itself costs less per paint.
namespace BackingStoreChoice {

// Before the QGuiApplication exists. A value the user set stays, except that
// QT_XCB_NO_MITSHM=0 gives Qt's shared memory back.
void apply();

}
