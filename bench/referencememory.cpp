// korvel-refmem: the peak resident memory of one reference load, or of the JSON baseline's parse,
// each in a fresh process of its own, so that no memory freed by earlier work hides the growth.
//
//   korvel-refmem load <quote port>   a new quote manager logs in on 127.0.0.1 and loads the lists
//   korvel-refmem json <file>         the baseline parses the file (read before measuring)
//
// Prints "peak_kB=<n>": the high-water mark of resident memory above the resident size just
// before the work began. Exits non-zero when the work or the measurement failed.
#include "processmemory.h"
#include "referencejson.h"
#include "referenceload.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <easylogging++.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.setGlobally(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureLogger("default", quiet);
    if (argc != 3)
        return 2;
    const QByteArray mode(argv[1]);
    QByteArray json;
    if (mode == "json") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        json = file.readAll();
    } else if (mode != "load") {
        return 2;
    }
    if (!ProcessMemory::resetPeak())
        return 1;
    const long before = ProcessMemory::residentKb();
    bool done = false;
    if (mode == "json")
        done = parseReferenceJson(json, [] {}) > 0;
    else
        done = loadReferenceLists(quint16(QByteArray(argv[2]).toUInt()), [] {});
    const long peak = ProcessMemory::peakResidentKb();
    if (!done || before < 0 || peak < 0)
        return 1;
    std::printf("peak_kB=%ld\n", peak - before);
    return 0;
}
