#pragma once

#include "viewermessages.h"

class CaptureService;

// What a viewer may do to channel 1, done as the window does it: open and close the port,
// the settings dialog's OK, typed keys. Nothing here names a file or a program: the device
// behind a port number, the capture folder and the alert command stay the store's.
class ViewerRequests
{
public:
    explicit ViewerRequests(CaptureService &service) : m_service(service) {}

    // Opens as the service does at start, retrying every 2 s while it cannot.
    ViewerMessages::Reply open();
    // What the port took in is captured first (and handed back in shown, for the box); the
    // port then stays closed until opened again.
    ViewerMessages::Reply close(QList<QByteArray> *shown);
    // The dialog's OK without its device chooser: each step checked by the port, the first
    // refusal given back as the dialog's box would give it, the store written once all passed.
    ViewerMessages::Reply settings(const ViewerMessages::PortChoice &choice);
    // Each key out of the port as the box sends it; echo: what the box would show of them.
    ViewerMessages::Reply keys(const QString &text, QByteArray *echo);

    // The port as a viewer's connection label and dialog show it.
    ViewerMessages::Port port() const;

private:
    CaptureService &m_service;
};
