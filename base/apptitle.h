#pragma once

#include <QString>

// The application title: the caption of every message box and the store's application name.
inline QString appTitle() { return QStringLiteral("Velmora : ติดต่อทาง Serial Port"); }
inline QString appOrganization() { return QStringLiteral("Velmora"); }
// The name of the desktop entry, the icon and the AppStream component.
inline QString appDesktopId() { return QStringLiteral("org.velmora.tarvel"); }
