// Command-line options both programs share: the simulated device and its fault plan, the wire
// trace, and the program's version line.
#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include "app/device_link.h"

namespace qrt {

// "--simulate=PLAN" is the user's spelling of the simulated device with a fault plan; the parser
// has no optional values, so it becomes "--simulate --simulate-plan=PLAN" first.
QStringList NormaliseArguments(const QStringList& arguments);

void AddLinkOptions(QCommandLineParser& parser);
// False with one sentence in `error` when an option's value is not one the programs know.
bool CheckLinkOptions(const QCommandLineParser& parser, QString* error);
LinkOptions ReadLinkOptions(const QCommandLineParser& parser);
// Which back-end a real device would be reached through now, for --help.
QString DriverInUseLine(const QCommandLineParser& parser);

// "qrt-loader 1.0.0, carrying firmware 2.10".
QString VersionLine(const QString& program);

}  // namespace qrt
