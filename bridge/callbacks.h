// The functions the integrator calls for the right-hand side, the Jacobians
// and the preconditioner. Each shows the integrator's storage to the problem
// port held in its CallbackData record as views, in the caller's time
// (integrator time + start_time), and makes one port call.
#pragma once

#include "integrator/cvode_classic.h"

// f_data: the component's f_data record.
void my_f(int N, double t, N_Vector y, N_Vector ydot, void* f_data);

// jac_data: the jac_data record; f_data is passed on to the port unchanged.
void my_Dense_Jac(int N, cvode_classic::DenseMat J, cvode_classic::RhsFn f, void* f_data, double t,
                  N_Vector y, N_Vector fy, N_Vector ewt, double h, double uround, void* jac_data,
                  long* nfePtr, N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3);

void my_Band_Jac(int N, int mupper, int mlower, cvode_classic::BandMat J, cvode_classic::RhsFn f,
                 void* f_data, double t, N_Vector y, N_Vector fy, N_Vector ewt, double h,
                 double uround, void* jac_data, long* nfePtr, N_Vector vtemp1, N_Vector vtemp2,
                 N_Vector vtemp3);

// P_data: the jac_data record. The port's result goes to the integrator unchanged.
int my_Precond(int N, double t, N_Vector y, N_Vector fy, int jok, int* jcurPtr, double gamma,
               N_Vector ewt, double h, double uround, long* nfePtr, void* P_data, N_Vector vtemp1,
               N_Vector vtemp2, N_Vector vtemp3);

int my_Psolve(int N, double t, N_Vector y, N_Vector fy, N_Vector vtemp, double gamma, N_Vector ewt,
              double delta, long* nfePtr, N_Vector r, int lr, void* P_data, N_Vector z);

// g_data: the root-finding record, whose port is a RootPort; gout has nrtfn
// entries. The port's result goes to the integrator unchanged.
int my_g(int N, int nrtfn, double t, N_Vector y, double* gout, void* g_data);

// jac_data: the Jacobian-times-vector record, whose port is a JacTimesPort.
// The port's result goes to the integrator unchanged.
int my_Jtimes(int N, N_Vector v, N_Vector Jv, double t, N_Vector y, N_Vector fy, void* jac_data,
              N_Vector tmp);

// jac_data: the jac_data record, whose port is a SparsePort. J's pattern is in place.
void my_Sparse_Jac(int N, cvode_classic::SparseMat J, double t, N_Vector y, N_Vector fy,
                   N_Vector ewt, double h, void* jac_data);
