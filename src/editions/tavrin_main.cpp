/*
 * Sets up Qt, pins the local time zone, prints the standalone edition's name and returns 0 at
 * once.
 */
#include "platform/LocalTimeZone.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tavrin::LocalTimeZone::pin();
    QTextStream(stdout) << "Tavrin (Standalone edition)" << Qt::endl;
    return 0;
}
