#pragma once

#include <QByteArray>
#include <functional>

// The reference-load baseline: the capacity market's instruments, options and products as one
// JSON file (what a terminal would read if the lists came as a file), and its parse with
// QJsonDocument into the terminal's records.
QByteArray capacityReferenceJson();
// Parses the file into instrument and option records; whileHeld runs while the records are
// alive (memory is read there). Returns how many records were built.
int parseReferenceJson(const QByteArray &json, const std::function<void()> &whileHeld);
