// Figures of the score server's daily quota table at one million sender addresses.
#pragma once

void PrintQuotaFigures();
