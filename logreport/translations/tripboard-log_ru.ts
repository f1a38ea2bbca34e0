<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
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
        <translation>использование: tripboard-log [--days | --months | --tanks | --trips] [--from ДАТА] [--to ДАТА]
                     [--last N] [--csv ФАЙЛ | --csv-plain ФАЙЛ] [--chart ФАЙЛ.png]
                     [--html ФАЙЛ] [--store ФАЙЛ] [--logbook ФАЙЛ] [--help]

Отчёт по журналу, который tripboard и tripboard-ab ведут рядом со своим файлом счётчиков.
Без вида отчёта: текущие показания счётчиков, последние N дней, месяцев и
баков и калибровка расхода топлива.

  --days, --months       закрытые дни или месяцы
  --tanks                заправки с показаниями бака с предыдущей заправки
                         и калибровка топлива между полными заправками
  --trips                сбросы поездок
  --from ДАТА, --to ДАТА только строки этих дней (гггг-мм-дд, обе включительно)
  --last N               строк каждого вида в обзоре (по умолчанию 5)
  --csv ФАЙЛ             записать выбранные строки (без вида — все) в CSV,
                         с меткой порядка байтов UTF-8 для электронных таблиц
  --csv-plain ФАЙЛ       то же без метки порядка байтов
  --chart ФАЙЛ.png       нарисовать расход и пробег по дням, месяцам или бакам
                         (без вида — по дням) столбчатой диаграммой; ФАЙЛ.svg — в SVG
  --html ФАЙЛ            записать отчёт одной страницей для браузера: счётчики,
                         таблицы, калибровка и диаграммы
  --store ФАЙЛ           файл счётчиков (по умолчанию $XDG_DATA_HOME/tripboard/rashod.ini)
  --logbook ФАЙЛ         журнал (по умолчанию logbook.csv рядом с файлом счётчиков)

Время — местное время бортового компьютера со смещением от UTC; время, которое не
может быть верным (часы не установлены, в будущем, переведены назад), помечено в таблицах.

Код возврата: 0 готово (также до первого сброса, когда журнала ещё нет),
1 файл не удалось прочитать или записать, 2 неверная командная строка или файл вывода,
который является журналом, его ожидающими строками или файлом счётчиков.
</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1: нужно значение</translation>
    </message>
    <message>
        <source>choose one of --days, --months, --tanks and --trips</source>
        <translation>выберите одно из --days, --months, --tanks и --trips</translation>
    </message>
    <message>
        <source>%1 wants a date as yyyy-mm-dd that exists, not &apos;%2&apos;</source>
        <translation>%1: нужна существующая дата вида гггг-мм-дд, а не «%2»</translation>
    </message>
    <message>
        <source>--last wants a whole number, not &apos;%1&apos;</source>
        <translation>--last: нужно целое число, а не «%1»</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>неизвестный параметр «%1»</translation>
    </message>
    <message>
        <source>--from %1 is after --to %2</source>
        <translation>--from %1 позже, чем --to %2</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(нет)</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Дни</translation>
    </message>
    <message>
        <source>Months</source>
        <translation>Месяцы</translation>
    </message>
    <message>
        <source>Tanks (figures since the refuel before)</source>
        <translation>Баки (показания с предыдущей заправки)</translation>
    </message>
    <message>
        <source>Trip resets</source>
        <translation>Сбросы поездок</translation>
    </message>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>l</source>
        <translation>л</translation>
    </message>
    <message>
        <source>l/100km</source>
        <translation>л/100км</translation>
    </message>
    <message>
        <source>engine</source>
        <translation>мотор</translation>
    </message>
    <message>
        <source>odometer</source>
        <translation>одометр</translation>
    </message>
    <message>
        <source>day</source>
        <translation>день</translation>
    </message>
    <message>
        <source>program</source>
        <translation>программа</translation>
    </message>
    <message>
        <source>month</source>
        <translation>месяц</translation>
    </message>
    <message>
        <source>refuelled</source>
        <translation>заправка</translation>
    </message>
    <message>
        <source>level before</source>
        <translation>было</translation>
    </message>
    <message>
        <source>entered</source>
        <translation>залито</translation>
    </message>
    <message>
        <source>level after</source>
        <translation>стало</translation>
    </message>
    <message>
        <source>reset</source>
        <translation>сброс</translation>
    </message>
    <message>
        <source>trip</source>
        <translation>поездка</translation>
    </message>
    <message>
        <source>remark on the time</source>
        <translation>замечание о времени</translation>
    </message>
    <message>
        <source>full</source>
        <translation>полный</translation>
    </message>
    <message>
        <source>%1: not a plain file</source>
        <translation>%1: не обычный файл</translation>
    </message>
    <message>
        <source>Now (%1)</source>
        <translation>Сейчас (%1)</translation>
    </message>
    <message>
        <source>section</source>
        <translation>раздел</translation>
    </message>
    <message>
        <source>since</source>
        <translation>с</translation>
    </message>
    <message>
        <source>tank level</source>
        <translation>уровень в баке</translation>
    </message>
    <message>
        <source>Fuel calibration between full fills</source>
        <translation>Калибровка топлива между полными заправками</translation>
    </message>
    <message>
        <source>from</source>
        <translation>от</translation>
    </message>
    <message>
        <source>to</source>
        <translation>до</translation>
    </message>
    <message>
        <source>pumped l</source>
        <translation>залито л</translation>
    </message>
    <message>
        <source>counted l</source>
        <translation>насчитано л</translation>
    </message>
    <message>
        <source>ratio</source>
        <translation>отношение</translation>
    </message>
    <message>
        <source>No calibration yet: it needs two full fills with the litres of every refuel between them entered (a &quot;Полный бак&quot; gives no pump figure).</source>
        <translation>Калибровки пока нет: нужны две полные заправки и литры каждой заправки между ними («Полный бак» не даёт числа литров с колонки).</translation>
    </message>
    <message numerus="yes">
        <source>Median ratio pumped/counted %1 over %n interval(s): the computed fuel reads %2 % low.</source>
        <translation>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалу: насчитанное топливо занижено на %2 %.</numerusform>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалам: насчитанное топливо занижено на %2 %.</numerusform>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалам: насчитанное топливо занижено на %2 %.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Median ratio pumped/counted %1 over %n interval(s): the computed fuel reads %2 % high.</source>
        <translation>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалу: насчитанное топливо завышено на %2 %.</numerusform>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалам: насчитанное топливо завышено на %2 %.</numerusform>
            <numerusform>Медиана отношения залито/насчитано %1 по %n интервалам: насчитанное топливо завышено на %2 %.</numerusform>
        </translation>
    </message>
    <message>
        <source>To correct it, give tarmolink-obd --fuel-factor %1 (times the factor it has, if any).</source>
        <translation>Чтобы исправить, задайте tarmolink-obd --fuel-factor %1 (умножив на уже заданный множитель, если он есть).</translation>
    </message>
    <message>
        <source>time not readable: &apos;%1&apos;</source>
        <translation>время не читается: «%1»</translation>
    </message>
    <message>
        <source>the clock was not set (a start without its clock battery)</source>
        <translation>часы не были установлены (запуск без батарейки часов)</translation>
    </message>
    <message>
        <source>in the future</source>
        <translation>в будущем</translation>
    </message>
    <message>
        <source>before the first row (%1): the clock was set back</source>
        <translation>раньше первой строки (%1): часы переведены назад</translation>
    </message>
    <message>
        <source>logged after a row of a later time: the clock was set back</source>
        <translation>записана после строки с более поздним временем: часы переведены назад</translation>
    </message>
    <message>
        <source>closed before the day was over</source>
        <translation>закрыт до конца дня</translation>
    </message>
    <message>
        <source>closed before the month was over</source>
        <translation>закрыт до конца месяца</translation>
    </message>
    <message numerus="yes">
        <source>this day was closed %n times</source>
        <translation>
            <numerusform>этот день закрыт %n раз</numerusform>
            <numerusform>этот день закрыт %n раза</numerusform>
            <numerusform>этот день закрыт %n раз</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>this month was closed %n times</source>
        <translation>
            <numerusform>этот месяц закрыт %n раз</numerusform>
            <numerusform>этот месяц закрыт %n раза</numerusform>
            <numerusform>этот месяц закрыт %n раз</numerusform>
        </translation>
    </message>
    <message>
        <source>Consumption per tank, l/100 km</source>
        <translation>Расход по бакам, л/100 км</translation>
    </message>
    <message>
        <source>Distance per tank, km</source>
        <translation>Пробег по бакам, км</translation>
    </message>
    <message>
        <source>Consumption per day, l/100 km</source>
        <translation>Расход по дням, л/100 км</translation>
    </message>
    <message>
        <source>Distance per day, km</source>
        <translation>Пробег по дням, км</translation>
    </message>
    <message>
        <source>Consumption per week, l/100 km</source>
        <translation>Расход по неделям, л/100 км</translation>
    </message>
    <message>
        <source>Distance per week, km</source>
        <translation>Пробег по неделям, км</translation>
    </message>
    <message>
        <source>Consumption per month, l/100 km</source>
        <translation>Расход по месяцам, л/100 км</translation>
    </message>
    <message>
        <source>Distance per month, km</source>
        <translation>Пробег по месяцам, км</translation>
    </message>
    <message>
        <source>Consumption per quarter, l/100 km</source>
        <translation>Расход по кварталам, л/100 км</translation>
    </message>
    <message>
        <source>Distance per quarter, km</source>
        <translation>Пробег по кварталам, км</translation>
    </message>
    <message>
        <source>Consumption per year, l/100 km</source>
        <translation>Расход по годам, л/100 км</translation>
    </message>
    <message>
        <source>Distance per year, km</source>
        <translation>Пробег по годам, км</translation>
    </message>
    <message numerus="yes">
        <source>%n months, too many for a bar each</source>
        <translation>
            <numerusform>%n месяц — слишком много для столбца на каждый</numerusform>
            <numerusform>%n месяца — слишком много для столбца на каждый</numerusform>
            <numerusform>%n месяцев — слишком много для столбца на каждый</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n refuels, too many for a bar each</source>
        <translation>
            <numerusform>%n заправка — слишком много для столбца на каждую</numerusform>
            <numerusform>%n заправки — слишком много для столбца на каждую</numerusform>
            <numerusform>%n заправок — слишком много для столбца на каждую</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n days, too many for a bar each</source>
        <translation>
            <numerusform>%n день — слишком много для столбца на каждый</numerusform>
            <numerusform>%n дня — слишком много для столбца на каждый</numerusform>
            <numerusform>%n дней — слишком много для столбца на каждый</numerusform>
        </translation>
    </message>
    <message>
        <source>the rows of each week added up</source>
        <translation>строки каждой недели сложены</translation>
    </message>
    <message>
        <source>the rows of each month added up</source>
        <translation>строки каждого месяца сложены</translation>
    </message>
    <message>
        <source>the rows of each quarter added up</source>
        <translation>строки каждого квартала сложены</translation>
    </message>
    <message>
        <source>the rows of each year added up</source>
        <translation>строки каждого года сложены</translation>
    </message>
    <message>
        <source>the refuels of one day side by side</source>
        <translation>заправки одного дня стоят рядом</translation>
    </message>
    <message numerus="yes">
        <source>the rows of one month added up (%n months have more than one)</source>
        <translation>
            <numerusform>строки одного месяца сложены (больше одной у %n месяца)</numerusform>
            <numerusform>строки одного месяца сложены (больше одной у %n месяцев)</numerusform>
            <numerusform>строки одного месяца сложены (больше одной у %n месяцев)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>the rows of one day added up (%n days have more than one)</source>
        <translation>
            <numerusform>строки одного дня сложены (больше одной у %n дня)</numerusform>
            <numerusform>строки одного дня сложены (больше одной у %n дней)</numerusform>
            <numerusform>строки одного дня сложены (больше одной у %n дней)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n rows without a readable date left out</source>
        <translation>
            <numerusform>%n строка без читаемой даты не показана</numerusform>
            <numerusform>%n строки без читаемой даты не показаны</numerusform>
            <numerusform>%n строк без читаемой даты не показаны</numerusform>
        </translation>
    </message>
    <message>
        <source>values left out: the bars are too narrow for them</source>
        <translation>значения не показаны: столбцы для них слишком узкие</translation>
    </message>
    <message>
        <source>no rows to draw</source>
        <translation>нет строк для диаграммы</translation>
    </message>
    <message>
        <source>Logbook report</source>
        <translation>Отчёт по журналу</translation>
    </message>
    <message>
        <source>Charts</source>
        <translation>Диаграммы</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>will not write over %1 (it is %2)</source>
        <translation>не буду записывать поверх %1 (это %2)</translation>
    </message>
    <message>
        <source>all rows</source>
        <translation>все строки</translation>
    </message>
    <message>
        <source>rows of %1 to %2</source>
        <translation>строки с %1 по %2</translation>
    </message>
    <message>
        <source>Try &apos;tripboard-log --help&apos;.</source>
        <translation>Справка: «tripboard-log --help».</translation>
    </message>
    <message>
        <source>no chart for trip resets: choose --days, --months or --tanks</source>
        <translation>для сбросов поездок диаграммы нет: выберите --days, --months или --tanks</translation>
    </message>
    <message>
        <source>%1 line %2: %3; skipped</source>
        <translation>%1, строка %2: %3; пропущена</translation>
    </message>
    <message>
        <source>%1: the last line was cut short (a write interrupted); skipped</source>
        <translation>%1: последняя строка оборвана (запись прервалась); пропущена</translation>
    </message>
    <message>
        <source>No resets in the logbook %1 yet.</source>
        <translation>В журнале %1 пока нет сбросов.</translation>
    </message>
    <message>
        <source>No resets logged yet: tripboard and tripboard-ab start the logbook %1 at the first reset (a day or month closed, a refuel, a trip reset).</source>
        <translation>Сбросов пока не было: tripboard и tripboard-ab начнут журнал %1 при первом сбросе (закрытие дня или месяца, заправка, сброс поездки).</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) with a time that cannot be right: marked &apos;!&apos;, shown where they were logged.</source>
        <translation>
            <numerusform>%n строка со временем, которое не может быть верным: помечена «!», стоит там, где записана.</numerusform>
            <numerusform>%n строки со временем, которое не может быть верным: помечены «!», стоят там, где записаны.</numerusform>
            <numerusform>%n строк со временем, которое не может быть верным: помечены «!», стоят там, где записаны.</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 and %2; %3</source>
        <translation>%1 и %2; %3</translation>
    </message>
    <message>
        <source>Last %1</source>
        <translation>Последние: %1</translation>
    </message>
</context>
</TS>
