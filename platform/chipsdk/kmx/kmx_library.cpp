// libqv_kmx: the chip SDK's media calls. Each SDK area has its own source file beside this one.
