#include "convert/imp_exp.h"

int imp_exp::read_biosys() { return 0; }
int imp_exp::write_biosys() { return 0; }
