#pragma once
// The "SHORT" banner of NERIX "Talvo Ondrix" 2.0-06, released 05-MAR-2024, seen on 5 March 2024
// at 14:07:09 by user "tester" on host "wavehost" (x86_64, Linux 6.1.0), no installation lines.
#include <string>
#include <vector>

namespace nerix::testing {

// The header page the program writes at the top of its listing.
inline const std::vector<std::string> short_banner = {
    " ",
    " ",
    " ",
    "         **                       ****",
    "         **                         **",
    "         **                         **",
    "      *********     ********        **      **       **      *******",
    "         **        **      **       **      **       **     **     **",
    "         **                **       **       **     **     **       **",
    "         **         *********       **       **     **     **       **",
    "         **        **      **       **        **   **      **       **",
    "         **  **    **     ***       **         ** **        **     **",
    "          ****      ****** ***    ******        ***          *******",
    " ",
    " ",
    "                            ***********************",
    "                            *                     *",
    "                            *     N E R I X       *",
    "                            *                     *",
    "                            *    Talvo Ondrix     *",
    "                            *                     *",
    "                            ***********************",
    " ",
    " ",
    " ",
    "  Program id   : 2.0-06                   Computer         : 8664",
    "  Release date : 05-MAR-2024              Impl. update     :",
    "  Access time  : 05-MAR-2024 14:07:09     Operating system : Linux 6.1 [0]",
    "  User id      : tester                   CPU id           : 0020240305",
    "                                          Installation     : , wavehost",
    " ",
    " ",
    " ",
    " ",
};

}  // namespace nerix::testing
