// How fast the development environment layer opens large projects: a
// project of 1,000 and of 5,000 modules, and a group of two projects that
// list the same 5,000 module files (one document each). `bench_ide`; prints
// `name: value unit (target: ...)` lines; not part of the test run. Each
// figure is the median of three openings.
#include "bench/BenchFigures.h"
#include "platform/ide/VBProject.h"
#include "platform/ide/Vbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tracelet;
using namespace tracelet::bench;
using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray moduleSource(int m)
{
    QByteArray text = "Attribute VB_Name = \"modPart" + QByteArray::number(m) + "\"\r\nOption Explicit\r\n";
    for (int p = 0; p < 3; ++p) {
        text += "\r\nPublic Sub Work" + QByteArray::number(p) + "(lngCount As Long)\r\n"
              + "    lngCount = lngCount + 1\r\nEnd Sub\r\n";
    }
    return text;
}

// `modules` module files in `folder`/Modules and two project files that
// list them all (the second through a path of its own); false on failure.
bool writeProjects(const QString& folder, int modules)
{
    QDir(folder).mkpath(u"Modules"_s);
    QDir(folder).mkpath(u"Second"_s);
    QByteArray first = "Type=Exe\r\n";
    QByteArray second = "Type=Exe\r\n";
    for (int m = 0; m < modules; ++m) {
        const QByteArray name = "modPart" + QByteArray::number(m);
        if (!writeFile(folder + u"/Modules/"_s + QString::fromLatin1(name) + u".bas"_s, moduleSource(m)))
            return false;
        first += "Module=" + name + "; Modules\\" + name + ".bas\r\n";
        second += "Module=" + name + "; ..\\MODULES\\" + name + ".bas\r\n";
    }
    first += "Name=\"First\"\r\n";
    second += "Name=\"Second\"\r\n";
    return writeFile(folder + u"/First.vbp"_s, first) && writeFile(folder + u"/Second/Second.vbp"_s, second)
        && writeFile(folder + u"/Both.vbg"_s,
                     "VBGROUP 5.0\r\nStartupProject=First.vbp\r\nProject=Second\\Second.vbp\r\n");
}

double openingMs(const QString& file)
{
    return medianMs(3, [&] {
        ide::Vbe vbe;
        vbe.VBProjects().AddFromFile(file);
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir small;
    QTemporaryDir large;
    if (!writeProjects(small.path(), 1000) || !writeProjects(large.path(), 5000)) {
        std::fprintf(stderr, "could not write the projects\n");
        return 1;
    }
    line("open_project_1000_modules", openingMs(small.path() + u"/First.vbp"_s), "ms", "250 ms");
    line("open_project_5000_modules", openingMs(large.path() + u"/First.vbp"_s), "ms", "1000 ms");
    line("open_group_of_2_projects_sharing_5000_modules", openingMs(large.path() + u"/Both.vbg"_s), "ms",
         "1500 ms");
    return 0;
}
