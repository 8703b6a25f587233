// A test's stand-in for the two programs that contend for the stage, using their real classes:
//   stage_actor joystick        the joystick program's velocity driver, driving axis 1 forward
//                               every 125 ms until it is killed ("ready" once it drives)
//   stage_actor server MOVES    the motor server's engine moving axis 1 MOVES times ("first"
//                               after the first move, then waits for a line on standard input)
//   stage_actor lock            holds the command lock ("locked") until it is killed
// The clock runs VELTRO_TIME_SCALE times faster than real time, as the simulator's.
#include "MotorControlIP/IpMotorControl.h"
#include "MotorControlIP/MotorJoystick.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/thread/Clock.h"
#include "sim/sixk/testsupport/ScaledClock.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const char* scale = std::getenv("VELTRO_TIME_SCALE");
    thread::ScopedClock clock(std::make_shared<sim6k::ScaledClock>(scale ? std::atof(scale) : 1));
    const std::string role = argc > 1 ? argv[1] : "";
    try {
        if (role == "joystick") {
            vmc::TMotorJoystick driver;
            driver.SetJoystickEnabled(true);
            bool told = false;
            for (;;) {
                driver.SetMotorVelocity(0, 1.0);
                if (!told && driver.Driven(0)) {
                    std::puts("ready");
                    std::fflush(stdout);
                    told = true;
                }
                thread::sleep(125);
            }
        }
        if (role == "lock") {
            vmc::CommandLock().lock();
            std::puts("locked");
            std::fflush(stdout);
            for (;;)
                thread::sleep(1000);
        }
        if (role == "server" && argc > 2) {
            vmc::TIpMotorControl* engine = vmc::TIpMotorControl::acquire("", nullptr);
            const int moves = std::atoi(argv[2]);
            for (int i = 0; i < moves; ++i) {
                engine->MoveMotor(0, (i % 2 ? -1 : 1) * 40000.0, nullptr);
                if (engine->WaitForMotor(0, 120000) != vmc::WAIT_OBJECT_0)
                    return 3;
                if (i == 0) {
                    std::puts("first");
                    std::fflush(stdout);
                    std::string line;
                    std::getline(std::cin, line);
                }
            }
            vmc::TIpMotorControl::release();
            std::puts("done");
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stage_actor %s: %s\n", role.c_str(), e.what());
        return 2;
    }
    std::fputs("usage: stage_actor joystick | server MOVES\n", stderr);
    return 1;
}
