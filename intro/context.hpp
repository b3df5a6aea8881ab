// What every stage of the intro is handed: the one data set, the fixed work areas and the
// machine services. There is no global state behind it.
#pragma once

#include "intro/record.hpp"
#include "intro/work_areas.hpp"
#include "machine/machine.hpp"

namespace intro {

struct Intro {
    IntroData& data;
    WorkAreas& work;
    machine::Machine& machine;
};

}  // namespace intro
