// The main of the record's test programs: a QCoreApplication (Qt SQL's drivers are plugins it
// finds), libpq kept from the user's own settings, then GoogleTest.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "tests/record/record_test_support.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir libpq;
    if (!libpq.isValid()) return 1;
    qrt::test::IsolateLibpq(libpq.path().toStdString());
    return RUN_ALL_TESTS();
}
