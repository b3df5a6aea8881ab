# Every source of the DOS program, from the source root: the intro core unchanged, then the
# DOS machine (start-up, Bus, runtime, data set) and the program's main.
set(MARQUEE_DOS_SOURCES
    intro/record.cpp
    driver/driver.cpp
    scroller/glyph.cpp
    scroller/band.cpp
    scroller/commands.cpp
    palette/cycling.cpp
    music/sequencer.cpp
    transitions/transitions.cpp
    machine/machine.cpp
    machine/dos/start.s
    machine/dos/dos_bus.cpp
    machine/dos/runtime.cpp
    machine/dos/image.cpp
    pack/unpack_386.s
    app/dos_main.cpp)
