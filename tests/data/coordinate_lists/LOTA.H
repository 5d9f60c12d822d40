  1    2       0.000       0.000  100  100  1   9  0   0
Flur 3 Berechnet: 13.12.2026 -  10.15 Uhr.
PUNKTNUMMER     NIV     Höhe      v       mH    ST
1001               1   101.001     0.004   0.003 NP
1001               2   101.011
1002               1     0.500     0.004   3.000 FH
