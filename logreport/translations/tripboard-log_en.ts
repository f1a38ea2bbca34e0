<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Texts</name>
    <message>
        <source>usage: tripboard-log [--days | --months | --tanks | --trips] [--from DATE] [--to DATE]
                     [--last N] [--csv FILE | --csv-plain FILE] [--chart FILE.png]
                     [--html FILE] [--store FILE] [--logbook FILE] [--help]

Reports on the logbook that tripboard and tripboard-ab keep beside their store.
Without a kind: the store&apos;s current figures, the last N days, months and
tanks, and the fuel calibration.

  --days, --months       the days or months closed
  --tanks                the refuels, with the tank&apos;s figures since the one before,
                         and the fuel calibration between full fills
  --trips                the trip resets
  --from DATE, --to DATE only rows of these days (yyyy-mm-dd, both included)
  --last N               rows of each kind in the overview (default 5)
  --csv FILE             write the chosen rows (all rows without a kind) as CSV,
                         after a UTF-8 byte-order mark for spreadsheets
  --csv-plain FILE       the same without the byte-order mark
  --chart FILE.png       draw consumption and distance per day, month or tank
                         (days without a kind) as a bar chart; FILE.svg for SVG
  --html FILE            write the report as one page for a browser: the store,
                         the tables, the calibration and the charts
  --store FILE           the store (default $XDG_DATA_HOME/tripboard/rashod.ini)
  --logbook FILE         the logbook (default logbook.csv beside the store)

Times are the dashboard&apos;s local time with its UTC offset; a time that cannot be
right (a clock not set, in the future, set back) is marked in the tables.

Exit status: 0 done (also before the first reset, when there is no logbook yet),
1 a file could not be read or written, 2 a bad command line or an output file
that is the logbook, its pending rows or the store.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>choose one of --days, --months, --tanks and --trips</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 wants a date as yyyy-mm-dd that exists, not &apos;%2&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--last wants a whole number, not &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--from %1 is after --to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(none)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Months</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tanks (figures since the refuel before)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trip resets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>l</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>l/100km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>engine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>odometer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>month</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>refuelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>level after</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>trip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>remark on the time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not a plain file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>since</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tank level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fuel calibration between full fills</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>from</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pumped l</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>counted l</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No calibration yet: it needs two full fills with the litres of every refuel between them entered (a &quot;Полный бак&quot; gives no pump figure).</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Median ratio pumped/counted %1 over %n interval(s): the computed fuel reads %2 % low.</source>
        <translation>
            <numerusform>Median ratio pumped/counted %1 over %n interval: the computed fuel reads %2 % low.</numerusform>
            <numerusform>Median ratio pumped/counted %1 over %n intervals: the computed fuel reads %2 % low.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Median ratio pumped/counted %1 over %n interval(s): the computed fuel reads %2 % high.</source>
        <translation>
            <numerusform>Median ratio pumped/counted %1 over %n interval: the computed fuel reads %2 % high.</numerusform>
            <numerusform>Median ratio pumped/counted %1 over %n intervals: the computed fuel reads %2 % high.</numerusform>
        </translation>
    </message>
    <message>
        <source>To correct it, give tarmolink-obd --fuel-factor %1 (times the factor it has, if any).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>time not readable: &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the clock was not set (a start without its clock battery)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in the future</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>before the first row (%1): the clock was set back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>logged after a row of a later time: the clock was set back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>closed before the day was over</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>closed before the month was over</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>this day was closed %n times</source>
        <translation>
            <numerusform>this day was closed %n time</numerusform>
            <numerusform>this day was closed %n times</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>this month was closed %n times</source>
        <translation>
            <numerusform>this month was closed %n time</numerusform>
            <numerusform>this month was closed %n times</numerusform>
        </translation>
    </message>
    <message>
        <source>Consumption per tank, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per tank, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consumption per day, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per day, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consumption per week, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per week, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consumption per month, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per month, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consumption per quarter, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per quarter, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Consumption per year, l/100 km</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Distance per year, km</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n months, too many for a bar each</source>
        <translation>
            <numerusform>%n month, too many for a bar each</numerusform>
            <numerusform>%n months, too many for a bar each</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n refuels, too many for a bar each</source>
        <translation>
            <numerusform>%n refuel, too many for a bar each</numerusform>
            <numerusform>%n refuels, too many for a bar each</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days, too many for a bar each</source>
        <translation>
            <numerusform>%n day, too many for a bar each</numerusform>
            <numerusform>%n days, too many for a bar each</numerusform>
        </translation>
    </message>
    <message>
        <source>the rows of each week added up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the rows of each month added up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the rows of each quarter added up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the rows of each year added up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the refuels of one day side by side</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>the rows of one month added up (%n months have more than one)</source>
        <translation>
            <numerusform>the rows of one month added up (%n month has more than one)</numerusform>
            <numerusform>the rows of one month added up (%n months have more than one)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the rows of one day added up (%n days have more than one)</source>
        <translation>
            <numerusform>the rows of one day added up (%n day has more than one)</numerusform>
            <numerusform>the rows of one day added up (%n days have more than one)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n rows without a readable date left out</source>
        <translation>
            <numerusform>%n row without a readable date left out</numerusform>
            <numerusform>%n rows without a readable date left out</numerusform>
        </translation>
    </message>
    <message>
        <source>values left out: the bars are too narrow for them</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no rows to draw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logbook report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Charts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>will not write over %1 (it is %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>all rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rows of %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;tripboard-log --help&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no chart for trip resets: choose --days, --months or --tanks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 line %2: %3; skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the last line was cut short (a write interrupted); skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No resets in the logbook %1 yet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No resets logged yet: tripboard and tripboard-ab start the logbook %1 at the first reset (a day or month closed, a refuel, a trip reset).</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) with a time that cannot be right: marked &apos;!&apos;, shown where they were logged.</source>
        <translation>
            <numerusform>%n row with a time that cannot be right: marked &apos;!&apos;, shown where it was logged.</numerusform>
            <numerusform>%n rows with a time that cannot be right: marked &apos;!&apos;, shown where they were logged.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2; %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
