<?xml version="1.0"?>
<!-- The statistics page of table rows: the chart, how many rows it draws of how many,
     the rows drawn, and the selected keys for a redraw. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="imgfile" select="''"/>
  <xsl:param name="host" select="''"/>
  <xsl:param name="port" select="''"/>
  <xsl:param name="statistic" select="''"/>
  <xsl:param name="statrowselections" select="''"/>
  <!-- The drawing the page shows (its own address of the image file); the labels of the
       rows drawn (their key values joined by "/"), each between line feeds; how many rows
       it draws of how many. -->
  <xsl:param name="drawing" select="''"/>
  <xsl:param name="charted" select="''"/>
  <xsl:param name="drawn" select="0"/>
  <xsl:param name="total" select="0"/>
  <xsl:variable name="keys" select="$t/Header/Field[@keyfield='true']"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="cols" select="$t/Header/Field[not(@edittype='hidden')]"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <xsl:variable name="counter" select="$cols[@name = $statistic]"/>
  <xsl:variable name="counters" select="$cols[not(@keyfield='true')][@type='u64' or @type='u32' or @type='s32' or @type='u16' or @type='s16' or @type='u8' or @type='s8']"/>
  <xsl:template match="/">
    <html><head><title>Statistics <xsl:value-of select="$title"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$title"/>: <span id="statistic"><xsl:choose><xsl:when test="$counter"><xsl:call-template name="heading"><xsl:with-param name="field" select="$counter"/></xsl:call-template></xsl:when><xsl:otherwise><xsl:value-of select="$statistic"/></xsl:otherwise></xsl:choose></span></h2>
      <img id="chart" src="/ems/{$imgfile}?drawing={$drawing}" alt="chart"/>
      <p id="charted"><xsl:choose><xsl:when test="$drawn &lt; $total">The first <xsl:value-of select="$drawn"/> of <xsl:value-of select="$total"/> rows are charted.</xsl:when><xsl:otherwise><xsl:value-of select="$drawn"/> of <xsl:value-of select="$total"/> rows charted.</xsl:otherwise></xsl:choose></p>
      <form method="post" action="/ems/ViewRow.jsp">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <!-- The same rows again, by another counter if one is chosen. -->
        <select name="statistic" id="counter">
          <xsl:for-each select="$counters"><option value="{@name}"><xsl:if test="@name = $statistic"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></option></xsl:for-each>
        </select>
        <input type="hidden" name="statrowselections" value="{$statrowselections}"/>
        <input type="submit" id="redraw" name="_submit_statistics" value="Redraw"/>
      </form>
      <table id="rows" border="1">
        <tr><xsl:for-each select="$cols"><th><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></th></xsl:for-each></tr>
        <xsl:for-each select="$t/Body/Entry">
          <xsl:variable name="e" select="."/>
          <xsl:variable name="label"><xsl:for-each select="$keys"><xsl:variable name="k" select="string(@name)"/><xsl:if test="position() &gt; 1">/</xsl:if><xsl:value-of select="$e/Field[@name=$k]"/></xsl:for-each></xsl:variable>
          <xsl:if test="contains($charted, concat('&#10;', $label, '&#10;'))">
          <tr class="row"><xsl:for-each select="$cols"><xsl:variable name="n" select="@name"/>
            <td><xsl:call-template name="value"><xsl:with-param name="value" select="string($e/Field[@name=$n])"/><xsl:with-param name="field" select="."/></xsl:call-template></td></xsl:for-each></tr>
          </xsl:if>
        </xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
