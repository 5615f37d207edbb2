// mkMask and skin packaging live here.
