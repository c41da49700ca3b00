#include "frmtarvel.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    frmTarvel window;
    window.Form_Load();
    window.show();
    return app.exec();
}
