// The command-line settings with their defaults; written by the option scan
// before anything else runs, read by the search and the inference engine.
#include "driver/driver.h"

double time_out_val = 20000.0;
int FINDNEXTFN = 4;
uint8_t DPL_debug = 0;
uint8_t print_solutions = 1;
int pcr = 0;
uint8_t DOEQS = 1;
uint8_t DOHYP = 1;
uint8_t DOPPB = 1;
uint8_t DOLPB = 1;
uint8_t DOCPB = 1;
const char *filename = nullptr;
const char *timetable_name = "timetable.dat";
const char *proof_name = nullptr;
uint8_t proof_binary = 0;
uint8_t PROOF = 0; // the proof writer's own switch (proofOpen)
