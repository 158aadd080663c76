#pragma once
// QTEST_MAIN for a test that uses the sound server through Qt Multimedia:
// the tests run as QTEST_MAIN runs them, the test object and the
// application go (the object's folders are removed), and the process ends
// as the station's does (see ProcessEnd.h).

#include "ProcessEnd.h"

#include <QApplication>
#include <QtTest>

#define VEMLO_SOUND_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        int rc = 0;                                                                                          \
        {                                                                                                    \
            QApplication app(argc, argv);                                                                    \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            TestObject tc;                                                                                   \
            rc = QTest::qExec(&tc, argc, argv);                                                              \
        }                                                                                                    \
        EndSoundProcess(rc);                                                                                 \
    }
