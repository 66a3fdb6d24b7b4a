<?xml version="1.0"?>
<!-- A table view: one row per entry, its first cell the row's selection box and its key
     as the link to the row's edit page; the actions the table's class takes (add and
     delete, or a chart of a chosen counter of the selected rows). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:str="http://exslt.org/strings" extension-element-prefixes="str">
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="rowNb" select="1"/>
  <xsl:param name="start" select="''"/>
  <xsl:param name="read-write" select="''"/>
  <!-- A range page's first and last row asked for (multiplepages=true&startrecord=...). -->
  <xsl:param name="startrecord" select="''"/>
  <xsl:param name="endrecord" select="''"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="cols" select="$t/Header/Field[not(@edittype='hidden')]"/>
  <!-- The key fields name a row; a table without any names it by all its shown fields. -->
  <xsl:variable name="keys" select="$t/Header/Field[@keyfield='true'] | $cols[not($t/Header/Field[@keyfield='true'])]"/>
  <!-- The shown key fields make the row's first cell, its edit link (the first shown field
       in a table without key fields). -->
  <xsl:variable name="shownKeys" select="$keys[not(@edittype='hidden')][$t/Header/Field[@keyfield='true'] or position() = 1]"/>
  <xsl:variable name="leadNames" select="$shownKeys[1]/@name"/>
  <xsl:variable name="keyNames" select="$shownKeys/@name"/>
  <xsl:variable name="rest" select="$cols[not(@name = $keyNames)]"/>
  <!-- The actions of the table's class; a document without them offers add and delete. -->
  <xsl:variable name="actions" select="concat(' ', $t/Header/@actions, ' ')"/>
  <xsl:variable name="anyActions" select="boolean($t/Header/@actions)"/>
  <xsl:variable name="counters" select="$rest[@type='u64' or @type='u32' or @type='s32' or @type='u16' or @type='s16' or @type='u8' or @type='s8']"/>
  <!-- A row's cells are its own fields (in the header's order) less those named like one
       of the table's hidden fields. -->
  <xsl:variable name="hiddenNames" select="$t/Header/Field[@edittype='hidden']/@name"/>
  <!-- The fields whose values are shown otherwise than the reply has them (dates and
       addresses held as numbers); every other cell is its text. -->
  <xsl:variable name="shownNames" select="$t/Header/Field[@type='abstime' or @type='time' or @format='address' or Name]/@name"/>
  <!-- The fields whose cells are left empty where they repeat another field's. -->
  <xsl:variable name="sameNames" select="$t/Header/Field[@sameas]/@name"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <!-- Most tables have one key field: its value is looked up once a row, and the key texts
       are plain strings rather than built trees. -->
  <xsl:variable name="oneKey" select="count($keys) = 1"/>
  <xsl:variable name="key1" select="string($keys[1]/@name)"/>
  <!-- The fixed beginnings of a row's key text, key link and edit link. -->
  <xsl:variable name="keyhead" select="concat('&#10;', $key1, '&#13;')"/>
  <xsl:variable name="keyurlhead" select="concat('%0A', $key1, '%0D')"/>
  <xsl:variable name="edithead" select="concat('/ems/ViewRow.jsp?xmlname=', $t/@name, '&amp;xmltype=table&amp;rowselection=')"/>
  <!-- The window of ten rows shown: its first row (1 unless the page names another) and
       the agent's count of rows, for the links to the windows before and after. -->
  <xsl:variable name="first" select="number(concat('0', translate($start, translate($start, '0123456789', ''), '')))"/>
  <xsl:variable name="rangeFirst" select="number(concat('0', translate($startrecord, translate($startrecord, '0123456789', ''), '')))"/>
  <xsl:variable name="rangeLast" select="number(concat('0', translate($endrecord, translate($endrecord, '0123456789', ''), '')))"/>
  <!-- A range page shows the rows it asked for, in windows of the range's size. -->
  <xsl:variable name="range" select="$rangeFirst &gt; 0 and $rangeLast &gt;= $rangeFirst"/>
  <xsl:variable name="from" select="number($range) * $rangeFirst + number(not($range)) * ($first + number($first &lt; 1))"/>
  <xsl:variable name="size" select="number($range) * ($rangeLast - $rangeFirst + 1) + number(not($range)) * 10"/>
  <xsl:variable name="total" select="number(concat('0', $t/Body/@totalrecords))"/>
  <!-- An edit link names the window it was followed from, so that the update returns to
       it. -->
  <xsl:variable name="startarg"><xsl:if test="not($range) and $from &gt; 1">&amp;start=<xsl:value-of select="$from"/></xsl:if></xsl:variable>
  <!-- The last row shown: the page ends there, whether by its window or by where the
       agent's answer stopped. -->
  <xsl:variable name="shown" select="$from + count($t/Body/Entry) - 1"/>
  <!-- A window that holds no rows lies past the list's end (its rows went since the link
       was made, or the link named a row past the end): the window before it is the last
       one, whole windows back, that holds rows by the agent's count, the first one when
       the agent gave no count. Any other window's is the one just before it. -->
  <xsl:variable name="pastEnd" select="count($t/Body/Entry) = 0 and $from &gt; 1 and $from &gt; $total"/>
  <xsl:variable name="previousFirst">
    <xsl:choose>
      <xsl:when test="$pastEnd and $total &gt; 0">
        <xsl:variable name="p" select="$from - $size * ceiling(($from - $total) div $size)"/>
        <xsl:value-of select="$p + (1 - $p) * number($p &lt; 1)"/>
      </xsl:when>
      <xsl:when test="$pastEnd">1</xsl:when>
      <xsl:otherwise><xsl:value-of select="$from - $size + ($size - $from + 1) * number($from &lt;= $size)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="previousLast">
    <xsl:choose>
      <xsl:when test="$pastEnd and $total &gt; 0">
        <xsl:variable name="l" select="$previousFirst + $size - 1"/>
        <xsl:value-of select="$l - ($l - $total) * number($l &gt; $total)"/>
      </xsl:when>
      <xsl:when test="$pastEnd"><xsl:value-of select="$size"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$from - 1"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="windowhead" select="concat('/ems/cgi?xml_mod=', $t/@name, '&amp;xmlt_ype=tablero&amp;tabstart=', $t/@name, '&amp;start=')"/>
  <xsl:variable name="rangehead" select="concat('/ems/cgi?xmlt_ype=tablero&amp;xml_mod=', $t/@name, '&amp;multiplepages=true&amp;totalrecords=', $total, '&amp;startrecord=')"/>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="$title"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$title"/></h2>
      <form method="post" action="/ems/ViewRow.jsp">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <input type="hidden" name="refresh" value="{concat('&lt;html&gt;&lt;head&gt;&lt;meta http-equiv=&quot;Refresh&quot; content=&quot;0; URL=/ems/cgi?xml_mod=', $t/@name, '&amp;xmlt_ype=tablero&quot;&gt;&lt;/head&gt;&lt;/html&gt;')}"/>
        <table id="rows" border="1">
          <tr>
            <!-- The key's column, headed by its fields' headings. -->
            <th><xsl:for-each select="$shownKeys"><xsl:if test="position() &gt; 1"> / </xsl:if><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></xsl:for-each></th>
            <xsl:for-each select="$rest"><th><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></th></xsl:for-each>
          </tr>
          <xsl:choose>
            <xsl:when test="$oneKey">
              <xsl:for-each select="$t/Body/Entry">
                <xsl:variable name="value1" select="string(Field[@name=$key1])"/>
                <tr class="row">
                  <td><input type="checkbox" name="rowselection" value="{$keyhead}{$value1}"/><xsl:text> </xsl:text><a class="edit" href="{$edithead}{position()}{$startarg}&amp;tableentry={$keyurlhead}{str:encode-uri($value1, true())}"><xsl:call-template name="lead"><xsl:with-param name="e" select="."/></xsl:call-template></a></td>
                  <xsl:apply-templates select="Field[not(@name = $hiddenNames) and not(@name = $keyNames)]" mode="cell"/>
                </tr>
              </xsl:for-each>
            </xsl:when>
            <xsl:otherwise>
              <xsl:for-each select="$t/Body/Entry">
                <xsl:variable name="e" select="."/>
                <xsl:call-template name="row">
                  <xsl:with-param name="key">
                    <xsl:for-each select="$keys">
                      <xsl:variable name="k" select="string(@name)"/>
                      <xsl:text>&#10;</xsl:text><xsl:value-of select="$k"/><xsl:text>&#13;</xsl:text>
                      <xsl:value-of select="$e/Field[@name=$k]"/>
                    </xsl:for-each>
                  </xsl:with-param>
                  <!-- In a link the line ends travel as escapes (a URL drops raw ones), and
                       so does every character of a value that a query gives a meaning
                       ("&", "#", "%", "+", a blank): the server decodes the text once. -->
                  <xsl:with-param name="keyurl">
                    <xsl:for-each select="$keys">
                      <xsl:variable name="k" select="string(@name)"/>
                      <xsl:value-of select="concat('%0A', $k, '%0D', str:encode-uri(string($e/Field[@name=$k]), true()))"/>
                    </xsl:for-each>
                  </xsl:with-param>
                </xsl:call-template>
              </xsl:for-each>
            </xsl:otherwise>
          </xsl:choose>
        </table>
        <xsl:if test="$range">
          <p id="shown">
            <xsl:choose>
              <xsl:when test="count($t/Body/Entry) = 0 and $total = 0">No rows</xsl:when>
              <xsl:when test="$pastEnd">No rows from <xsl:value-of select="$from"/> of <xsl:value-of select="$total"/></xsl:when>
              <xsl:otherwise>Rows <xsl:value-of select="$from"/>-<xsl:value-of select="$shown"/> of <xsl:value-of select="$total"/></xsl:otherwise>
            </xsl:choose>
          </p>
        </xsl:if>
        <xsl:if test="$from &gt; 1 or $shown &lt; $total">
        <p id="windows">
          <xsl:if test="$from &gt; 1">
            <xsl:choose>
              <xsl:when test="$range">
                <a id="previous" href="{$rangehead}{$previousFirst}&amp;endrecord={$previousLast}">Previous (<xsl:value-of select="$previousFirst"/>-<xsl:value-of select="$previousLast"/>)</a>
              </xsl:when>
              <xsl:otherwise>
                <a id="previous" href="{$windowhead}{$previousFirst}">Previous (<xsl:value-of select="$previousFirst"/>-<xsl:value-of select="$previousLast"/>)</a>
              </xsl:otherwise>
            </xsl:choose>
            <xsl:text> </xsl:text>
          </xsl:if>
          <xsl:if test="$shown &lt; $total">
            <xsl:variable name="last" select="$shown + $size - ($shown + $size - $total) * number($shown + $size &gt; $total)"/>
            <xsl:choose>
              <xsl:when test="$range">
                <a id="next" href="{$rangehead}{$shown + 1}&amp;endrecord={$last}">Next (<xsl:value-of select="$shown + 1"/>-<xsl:value-of select="$last"/>)</a>
              </xsl:when>
              <xsl:otherwise>
                <a id="next" href="{$windowhead}{$shown + 1}">Next (<xsl:value-of select="$shown + 1"/>-<xsl:value-of select="$last"/>)</a>
              </xsl:otherwise>
            </xsl:choose>
          </xsl:if>
        </p>
        </xsl:if>
        <xsl:if test="$read-write != 'false'">
          <xsl:if test="not($anyActions) or contains($actions, ' add ')">
            <input type="submit" id="add" name="_submit_add" value="Add"/>
          </xsl:if>
          <xsl:if test="not($anyActions) or contains($actions, ' delete ')">
            <input type="submit" id="delete" name="_submit_delete" value="Delete" onclick="return confirm('Delete the ticked rows?')"/>
          </xsl:if>
        </xsl:if>
        <!-- A chart of one counter of the selected rows, or of every row when none is. -->
        <xsl:if test="contains($actions, ' statistics ') and $counters">
          <label for="statistic">Counter </label>
          <select name="statistic" id="statistic">
            <xsl:for-each select="$counters"><option value="{@name}"><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></option></xsl:for-each>
          </select>
          <xsl:text> </xsl:text>
          <input type="submit" id="statistics" name="_submit_statistics" value="Chart"/>
        </xsl:if>
      </form>
    </body></html>
  </xsl:template>
  <!-- One cell. -->
  <xsl:template match="Field" mode="cell">
    <td><xsl:if test="not(@name = $sameNames and string(.) = string(../Field[@name = $t/Header/Field[@name = current()/@name]/@sameas]))"><xsl:apply-templates select="." mode="text"/></xsl:if></td>
  </xsl:template>
  <!-- A field's value as the page shows it. -->
  <xsl:template match="Field" mode="text">
    <xsl:choose>
      <xsl:when test="@name = $shownNames">
        <xsl:call-template name="value">
          <xsl:with-param name="value" select="string(.)"/>
          <xsl:with-param name="field" select="$t/Header/Field[@name = current()/@name]"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="."/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <!-- The values of the row's shown key fields, joined by " / ": the text of its edit
       link, which tells the row from every other ("edit" for a table that shows no key). -->
  <xsl:template name="lead">
    <xsl:param name="e"/>
    <xsl:choose>
      <xsl:when test="not($leadNames)">edit</xsl:when>
      <xsl:otherwise>
        <xsl:for-each select="$shownKeys">
          <xsl:variable name="f" select="$e/Field[@name = current()/@name]"/>
          <xsl:if test="position() &gt; 1"> / </xsl:if>
          <xsl:choose>
            <xsl:when test="string($f) = ''">(none)</xsl:when>
            <xsl:otherwise><xsl:apply-templates select="$f" mode="text"/></xsl:otherwise>
          </xsl:choose>
        </xsl:for-each>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <!-- One table row: the entry's selection box with its key text and its edit link with
       the key as a URL text, then its cells. -->
  <xsl:template name="row">
    <xsl:param name="key"/>
    <xsl:param name="keyurl"/>
    <xsl:variable name="e" select="."/>
    <tr class="row">
      <td><input type="checkbox" name="rowselection" value="{$key}"/><xsl:text> </xsl:text><a class="edit" href="{$edithead}{position()}{$startarg}&amp;tableentry={$keyurl}"><xsl:call-template name="lead"><xsl:with-param name="e" select="$e"/></xsl:call-template></a></td>
      <xsl:apply-templates select="Field[not(@name = $hiddenNames) and not(@name = $keyNames)]" mode="cell"/>
    </tr>
  </xsl:template>
</xsl:stylesheet>
