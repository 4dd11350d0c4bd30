#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "Tavrin (Server edition)" << Qt::endl;
    return 0;
}
