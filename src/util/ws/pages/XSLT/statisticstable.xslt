<?xml version="1.0"?>
<!-- The statistics page of table rows: the chart, the table, and the selected keys for
     a redraw. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="imgfile" select="''"/>
  <xsl:param name="host" select="''"/>
  <xsl:param name="port" select="''"/>
  <xsl:param name="statistic" select="''"/>
  <xsl:param name="statrowselections" select="''"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="cols" select="$t/Header/Field[not(@edittype='hidden')]"/>
  <xsl:template match="/">
    <html><head><title>Statistics <xsl:value-of select="$t/@name"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$t/@name"/>: <span id="statistic"><xsl:value-of select="$statistic"/></span></h2>
      <img id="chart" src="/ems/{$imgfile}" alt="chart"/>
      <form method="post" action="/ems/ViewRow.jsp">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <input type="hidden" name="statistic" value="{$statistic}"/>
        <input type="hidden" name="statrowselections" value="{$statrowselections}"/>
        <input type="submit" id="redraw" name="_submit_statistics" value="Redraw"/>
      </form>
      <table id="rows" border="1">
        <tr><xsl:for-each select="$cols"><th><xsl:value-of select="@name"/></th></xsl:for-each></tr>
        <xsl:for-each select="$t/Body/Entry">
          <xsl:variable name="e" select="."/>
          <tr class="row"><xsl:for-each select="$cols"><xsl:variable name="n" select="@name"/>
            <td><xsl:value-of select="$e/Field[@name=$n]"/></td></xsl:for-each></tr>
        </xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
