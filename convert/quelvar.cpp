#include "convert/imp_exp.h"

int imp_exp::read_quelvar() { return 0; }
int imp_exp::write_quelvar() { return 0; }
