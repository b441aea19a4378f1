// The main of the GoogleTest programs that need Qt's core application (its event loop, its
// arguments): as GoogleTest's own main, with a QCoreApplication made first.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
