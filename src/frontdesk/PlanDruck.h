#pragma once
// The occupancy plan printed directly on a printer: title block, day scale with months
// and ISO weeks, season band, one line per room with its bars, legend; as many pages as
// the rooms need. Positions are printer pixels from millimetres and text heights; the
// geometry is in pure functions.
#include "DateTime.h"

#include <QPoint>
#include <QString>
#include <array>
#include <functional>

class QPainter;
class TBPData;
class QPrinter;
class QWidget;

struct TPlanPrintSettings {
    double From = 0; // first day printed
    double To = 0;   // last day printed, inclusive
    int Oben = 0;
    int Unten = 0;
    int Links = 0;
    int Rechts = 0;
};

// What the print reads of the printer once, in device pixels.
struct TPrinterFacts {
    int ResX = 0, ResY = 0;             // pixels per inch
    int OffsetX = 0, OffsetY = 0;       // of the printable area on the sheet
    int PhysWidth = 0, PhysHeight = 0;  // of the sheet
    int PageWidth = 0, PageHeight = 0;  // of the printable area
};
TPrinterFacts ReadPrinterFacts(const QPrinter& printer);

// Round(mm / 25.4 × resolution), a half to the even neighbour.
int MmToPixels(double mm, int resolution);

// A rectangle with exclusive right and bottom edges, as the drawing routines count.
struct TPlanRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPlanRect&) const = default;
};

// The printable part the margins leave, in the printable area's coordinates.
TPlanRect PlanPageRect(const TPlanPrintSettings& settings, const TPrinterFacts& facts);

// Heights of the texts the division of a page depends on.
struct TPlanTextHeights {
    int BodyX = 0;    // "X" in the body font
    int FooterFg = 0; // "fg" in the footer font
};

struct TPlanPageLayout {
    TPlanRect Frame;   // the drawn frame
    TPlanRect Inner;   // everything else lies inside
    TPlanRect Scale;   // time-scale band
    TPlanRect Season;  // season band
    TPlanRect Rooms;   // room lines
    TPlanRect Legend;  // legend strip
    int RoomColumn = 0;
    int LineHeight = 0;
    int LinesPerPage = 0;
    // At least one room line and some width for the days.
    bool Fits() const { return LinesPerPage > 0 && Inner.Width() > RoomColumn; }
};
TPlanPageLayout PlanPageLayout(const TPlanRect& page, const TPrinterFacts& facts, const TPlanTextHeights& heights);

// Pages for a number of room lines; a hotel without rooms still gets one page.
int PlanPageCount(int rooms, int linesPerPage);

// A bar from the middle of its first to the middle of its last day in the area
// [Left, Right] for the days [from, to); empty when a date is 0. Not clipped.
TPlanRect PlanBarGeometry(double barFrom, double barTo, double from, double to, const TPlanRect& area);
// The eight corners of a bar of line height h.
std::array<QPoint, 8> PlanBarOctagon(const TPlanRect& r, int h);

// The day scale of [from, to) in r: labelled, or only the coloured day rules (the grid).
void DrawPrintTimeScale(QPainter& canvas, const TPlanRect& r, double from, double to, bool scaleMode);

// Draws the pages of the loaded plan with p on a device of the given facts; newPage moves
// on to the next sheet. The pages drawn. Fonts are set in points, so any device serves.
int PaintOccupancyPlan(QPainter& p, const TBPData& data, const TPlanPrintSettings& settings, const TPrinterFacts& facts,
                       const TPlanPageLayout& layout, const std::function<void()>& newPage);

// Prints on a printer the caller made ready (the current printer, or a PDF file).
// False, after a German message, when the margins leave no room for a room line or the
// days; the job is then not started. Engine errors travel on with the job aborted.
bool PrintOccupancyPlanOn(QPrinter& printer, const TPlanPrintSettings& settings);
// On the current printer; nothing when no printer is installed.
void PrintOccupancyPlan(const TPlanPrintSettings& settings);

// The printer the plan goes to ("" none), shared by the dialog and the print; it starts
// as the system's default printer.
QString CurrentPrinterName();
void SetCurrentPrinterName(const QString& name);
// The system's printer setup for the current printer; true when confirmed. Choosing the
// PDF file there makes PdfPrinterName() current, with that file.
bool ShowPrinterSetup(QWidget* parent);
// The name the print shows for the PDF file chosen in the setup ("In PDF-Datei drucken").
QString PdfPrinterName();
// The PDF file the setup chose in this run; "" when the plan goes to a printer.
QString PdfFileName();
// Prints into a PDF file: written beside it and put in its place when complete, so that a
// failed print keeps an older file. False after a German message.
bool PrintOccupancyPlanToPdf(const TPlanPrintSettings& settings, const QString& fileName);
